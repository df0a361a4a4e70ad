-- Run by include from the archive.
function util_loaded() return true end
