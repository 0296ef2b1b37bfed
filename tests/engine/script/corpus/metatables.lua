-- Metatables: index chains, newindex, arithmetic, comparison, concat, call,
-- tostring and protected metatables.
-- A metamethod receives operands after string-to-number conversion:
--@ours mixed	table+number	number+table	table+number	number+table
--@reference mixed	table+number	number+table	table+string	string+table
local base = {greet = function(self) return "hello " .. self.name end}
base.__index = base
local obj = setmetatable({name = "obj"}, base)
print("method", obj:greet())

local defaults = setmetatable({}, {__index = function(t, k) return k .. "?" end})
print("index function", defaults.foo, rawget(defaults, "foo"))

local log = {}
local guarded = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k; rawset(t, k, v * 2) end})
guarded.a = 1
guarded.b = 2
guarded.a = 5
print("newindex", guarded.a, guarded.b, #log)

local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
V.__mul = function(a, b) if type(b) == "number" then return vec(a.x * b, a.y * b) end return a.x * b.x + a.y * b.y end
V.__unm = function(a) return vec(-a.x, -a.y) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__concat = function(a, b) return tostring(a) .. "&" .. tostring(b) end
V.__tostring = function(a) return "<" .. a.x .. "," .. a.y .. ">" end
V.__call = function(self, k) return self[k] end
V.__len = function() return 99 end
local p, q = vec(1, 2), vec(3, 5)
print("arith", tostring(p + q), tostring(q - p), tostring(p * 2), p * q, tostring(-p))
print("compare", p == vec(1, 2), p ~= q, p < q, q <= p, p > q)
print("concat", p .. q, p .. "s")
print("call", p("x"), p("y"))
print("len of table ignores __len", #p)

local prot = setmetatable({}, {__metatable = "locked"})
print("protected", getmetatable(prot), pcall(setmetatable, prot, {}))

local chain = setmetatable({}, {__index = setmetatable({}, {__index = {deep = "found"}})})
print("chain", chain.deep)

local loop = {}
setmetatable(loop, {__index = loop})
print(pcall(function() return loop.missing end))

local arith = setmetatable({}, {__add = function(a, b) return type(a) .. "+" .. type(b) end})
print("mixed", arith + 1, 1 + arith, arith + "5", "5" + arith)
print("string coercion", "10" + 5, "3" * "4", 10 .. 20)
print(pcall(function() return {} + 1 end))
print(pcall(function() return {} < {} end))
print(pcall(function() return 1 < "2" end))
print(rawequal(p, vec(1, 2)), rawequal(p, p))
