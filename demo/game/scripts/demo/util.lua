-- Small helpers of the demo's scripts.
local util = {}

-- The text value of key in a flat JSON object, with \" and \\ undone; nil when it has none.
function util.jsonText(json, key)
  local value = string.match(json, '"' .. key .. '"%s*:%s*"(.-[^\\])"')
    or string.match(json, '"' .. key .. '"%s*:%s*"()"') and ""
  if value == nil then return nil end
  return (string.gsub(value, '\\(.)', '%1'))
end

-- The number value of key in a flat JSON object; nil when it has none.
function util.jsonNumber(json, key)
  return tonumber(string.match(json, '"' .. key .. '"%s*:%s*(-?[%d%.]+)'))
end

function util.clamp(v, low, high)
  if v < low then return low end
  if v > high then return high end
  return v
end

function util.inside(x, y, box)
  return x >= box.x and x < box.x + box.w and y >= box.y and y < box.y + box.h
end

-- A filled box with a one-pixel frame.
function util.panel(box, fill, frame)
  SetColor(fill)
  FillRect(box.x, box.y, box.w, box.h)
  if frame then
    SetColor(frame)
    DrawRect(box.x, box.y, box.w, box.h)
  end
end

-- Text centred in a box; DrawString places a text's top size units above y.
function util.centredText(text, box, colour, size)
  DrawString(text, box.x + box.w / 2, box.y + (box.h + size) / 2 - 2, colour, 2, size)
end

-- Loads the window of a layout file under id and colours its widgets: bases and texts map widget ids
-- to ARGB colours. False (with a line in the log) when the layout cannot be loaded.
function util.openWindow(layout, id, bases, texts)
  if _LoadUI(layout, id) == 0 then
    print("demo: the layout " .. layout .. " cannot be loaded")
    return false
  end
  for widget, colour in pairs(bases) do WSetBaseColor(widget, colour) end
  for widget, colour in pairs(texts) do WSetForegroundColor(widget, colour) end
  return true
end

return util
