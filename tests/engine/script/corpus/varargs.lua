-- Varargs, select, multiple results and their adjustment.
local function count(...) return select("#", ...) end
print("count", count(), count(nil), count(1, nil, 3), count(nil, nil))

local function pass(...) return ... end
print("pass", pass(1, 2, 3))
print("truncated", (pass(1, 2, 3)))
print("middle", pass(1, 2), pass(3, 4))

local function pack(...) return {n = select("#", ...), ...} end
local p = pack(5, nil, 7)
print("pack", p.n, p[1], p[2], p[3])

local function sum(...)
  local s = 0
  for i = 1, select("#", ...) do s = s + select(i, ...) end
  return s
end
print("sum", sum(1, 2, 3, 4, 5))

local function tailvar(...) return select(2, ...) end
print("select", tailvar("a", "b", "c"))
print("unpack", unpack({1, 2, 3}))
print("unpack range", unpack({1, 2, 3, 4}, 2, 3))
print("unpack empty", unpack({}, 1, 0))

local t = {pass(1, 2), pass(3, 4)}
print("constructor", #t, t[1], t[2], t[3])

local function fixed(a, b, ...) return a, b, select("#", ...) end
print("fixed", fixed(1))
print("fixed more", fixed(1, 2, 3, 4))

local a, b, c = (function() return 1, 2 end)()
print("assign", a, b, c)
print("select negative", select(-1, "x", "y", "z"))
print(pcall(select, 0, "x"))
