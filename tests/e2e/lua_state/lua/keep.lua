-- The board in a game variable as the game is saved, and back from it once a save is loaded.
function cards.save(lua, p)
  if p.file == 'slots/cards.dat' then
    local s = cards.state
    lua:tag({'var', name = 'cards', data = s.found .. ';' .. table.concat(s.turned, ',') .. ';' .. s.turns})
  end
end

function cards.load(lua, p)
  if p.file == 'slots/cards.dat' then
    local found, turned, turns = string.match(lua:var('cards'), '^(%d+);([%d,]*);(%d+)$')
    local s = {found = tonumber(found), turned = {}, turns = tonumber(turns)}
    for card in string.gmatch(turned, '%d+') do
      s.turned[#s.turned + 1] = tonumber(card)
    end
    cards.state = s
  end
end
