-- A frame hook, known only once the scene has included this file.
late = {}
function late.start(lua) lua:setEventHandler({onEnterFrame = 'late.frame'}) end
function late.frame(lua) end
