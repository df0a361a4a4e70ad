-- The board: which cards are turned, the pairs found and the turns played. The frame hook plays while the
-- scenario stands at its [stop], and here only tells the board and ends.
cards = {}

function cards.start(lua)
  cards.state = {found = 3, turned = {2, 5}, turns = 7}
  lua:setEventHandler({onEnterFrame = 'cards.frame', onSave = 'cards.save', onLoad = 'cards.load'})
end

function cards.frame(lua)
  if lua:getScriptStatus() ~= 3 or cards.state == nil then
    return
  end
  local s = cards.state
  lua:debug('board: ' .. s.found .. ' pairs found, cards ' .. table.concat(s.turned, ',') .. ' turned, turn ' .. s.turns)
  lua:setEventHandler({onEnterFrame = ''})
  lua:tag('exit')
end
