-- The field: the map (with its flags), the hero walking to where the player touched, the guide
-- beside the start, and the coins the server laid out. Positions are map pixels; the view follows
-- the hero along the map's width.
local util = require "demo.util"

local field = {
  speed = 4,                     -- map pixels per frame
  viewX = 0,
  coins = {},                    -- {x, y, taken, asked}
  hero = {x = 0, y = 0, toX = 0, toY = 0, facing = 1, walking = false},
  onArrive = nil, onCoin = nil, onStep = nil,
}

function field.load()
  -- The flags of the map show once their animation is loaded.
  field.flag = ReadResExFromZip("res", "assets/anim/flag.dt1")
  local map, width, height = ReadResExFromZip("res", "assets/map/field.dt2")
  field.map, field.width, field.height = map, width or 0, height or 0
  field.heroRight = ReadResExFromZip("res", "assets/anim/hero_right.dt1")
  field.heroLeft = ReadResExFromZip("res", "assets/anim/hero_left.dt1")
  field.heroStill = ReadResExFromZip("res", "assets/image/hero.dt0")
  field.guide = ReadResExFromZip("res", "assets/anim/guide.dt1")
  field.coin = ReadResExFromZip("res", "assets/anim/coin.dt1")
  field.marks = ReadResExFromZip("res", "assets/image/ui.dt0")
  return map ~= nil and map ~= 0
end

function field.place(x, y)
  local h = field.hero
  h.x, h.y, h.toX, h.toY, h.walking = x, y, x, y, false
  field.guideX, field.guideY = x + 56, y - 8
end

function field.setCoins(list)
  field.coins = list
end

function field.takeCoin(index)
  local coin = field.coins[index + 1]
  if coin then coin.taken = true end
end

-- A touch on the screen: the hero sets off toward that point of the map.
function field.walkTo(screenX, screenY)
  local h = field.hero
  h.toX = util.clamp(screenX + field.viewX, 0, field.width - 1)
  h.toY = util.clamp(screenY, 0, field.height - 1)
  h.walking = true
  field.mark = {x = h.toX, y = h.toY, frames = 30}
end

local function free(x, y)
  return not IsBlock(field.map, x, y)
end

-- One frame of walking: straight on while the way is free, else along one axis.
local function step()
  local h = field.hero
  local dx, dy = h.toX - h.x, h.toY - h.y
  local distance = math.sqrt(dx * dx + dy * dy)
  if distance <= field.speed then
    if free(h.toX, h.toY) then h.x, h.y = h.toX, h.toY end
    h.walking = false
    return true
  end
  local sx, sy = dx / distance * field.speed, dy / distance * field.speed
  if sx > 0.5 then h.facing = 1 elseif sx < -0.5 then h.facing = -1 end
  local nx, ny = math.floor(h.x + sx + 0.5), math.floor(h.y + sy + 0.5)
  if free(nx, ny) then
    h.x, h.y = nx, ny
  elseif math.abs(sx) >= 1 and free(nx, h.y) then
    h.x = nx
  elseif math.abs(sy) >= 1 and free(h.x, ny) then
    h.y = ny
  else
    h.walking = false  -- stuck against water, a wall or a tree
    return true
  end
  return false
end

function field.update(frame)
  local h = field.hero
  if h.walking then
    local arrived = step()
    if frame % 14 == 0 and field.onStep then field.onStep() end
    if arrived and field.onArrive then field.onArrive(h.x, h.y) end
  end
  for i, coin in ipairs(field.coins) do
    local dx, dy = coin.x - h.x, coin.y - h.y
    if not coin.taken and not coin.asked and dx * dx + dy * dy < 24 * 24 then
      coin.asked = true
      if field.onCoin then field.onCoin(i - 1) end
    end
  end
  field.viewX = util.clamp(h.x - 568, 0, math.max(0, field.width - 1136))
end

function field.draw()
  local vx = field.viewX
  DrawMap(field.map, 0, 0, 0, vx, 0)
  for _, coin in ipairs(field.coins) do
    if not coin.taken then DrawResExcerpt(field.coin, coin.x - 8 - vx, coin.y - 8) end
  end
  if field.mark and field.mark.frames > 0 then
    DrawImageExcerpt(field.marks, field.mark.x - 12 - vx, field.mark.y - 12, 1)
    field.mark.frames = field.mark.frames - 1
  end
  DrawResExcerpt(field.guide, field.guideX - 16 - vx, field.guideY - 44)
  local h = field.hero
  if h.walking then
    DrawResExcerpt(h.facing > 0 and field.heroRight or field.heroLeft, h.x - 16 - vx, h.y - 44)
  else
    DrawImageExcerpt(field.heroStill, h.x - 16 - vx, h.y - 44, h.facing > 0 and 0 or 4)
  end
end

return field
