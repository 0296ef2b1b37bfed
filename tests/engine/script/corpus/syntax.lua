-- The language itself: precedence, short-circuit, scoping, assignment order,
-- long strings and comments, nested functions, loops and breaks.
print(2 + 3 * 4 ^ 2 / 8, (2 + 3) * 4, -2 ^ 2, not nil == true, 1 .. 2 .. 3)
print(1 < 2 and 2 < 3, nil or "default", false and error("never"), "x" and "y")
print(not 1, not not nil, 1 and nil, false or nil)
print("a" .. "b" == "ab", 2 ^ 3 ^ 2, (2 ^ 3) ^ 2, 10 - 2 - 3)
local a, b, c = 1, 2
print(a, b, c)
a, b = b, a
print(a, b)
local t = {1, 2, 3}
local i = 1
i, t[i] = i + 1, "changed"
print(i, t[1], t[2])
local s = [[
first line
second ]] .. [==[with ]] inside]==]
print(s)
--[[ a long
comment ]] print("after long comment")
--[==[ another
]] still comment ]==] print("after level comment")
print(#"\65\066\x", "tab\tnew\\line", 'single "quotes"', "\"escaped\"")
do local x = 1; do local x = 2; print("inner", x) end; print("outer", x) end
local n = 0
while true do n = n + 1; if n >= 5 then break end end
print("while break", n)
repeat local r = n; n = n - 1 until r <= 2
print("repeat local in until", n)
for k = 1, 10 do if k == 3 then break end n = k end
print("for break", n)
local function counter(start)
  return function(step) start = start + (step or 1); return start end
end
local ctr = counter(10)
print(ctr(), ctr(5), ctr())
local obj = {v = 1}
function obj.get(self) return self.v end
function obj:inc(d) self.v = self.v + d; return self end
print(obj:inc(2):inc(3):get(), obj.get(obj))
local nested = {a = {b = {c = function() return "deep call" end}}}
print(nested.a.b.c(), nested["a"]["b"].c())
print(type(print), type(nil), type({}), type("s"), type(2), type(true), type(function() end))
print(select("#", (function() end)()), (function(...) return select("#", ...) end)(nil, nil))
local x = 10
local function shadow() local x = x + 1; return x end
print(shadow(), x)
print(({10, 20, 30})[2], ("%d"):format(5), #{n = 1, 2, 3})
local str = "method on literal"
print(str:upper():lower():len())
goto_ok = "goto is a name in this language"
print(goto_ok)
print(0x10, 0xff, 1e2, .5, 3., 0xA)
