-- Numbers that are exact in float: arithmetic, comparisons, loops with
-- fractional steps, conversions between text and numbers, math functions.
-- Numbers are 32-bit floats: 2^24 + 1 is 2^24.
--@ours 255	true	true	true
--@reference 255	true	false	false
--@ours 16777216	16777216	16777218	-16777216
--@reference 16777216	16777217	16777218	-16777216
print(1 + 2, 7 - 10, 6 * 7, 1 / 4, 2 ^ 10, 7 % 3, -7 % 3, 7 % -3, 5.5 % 2)
print(0.5 + 0.25, 1e3, 1e-3 * 1000, 2 ^ -2, 100 / 8, -0 == 0)
print(3 == 3.0, 1 < 2, 2 <= 2, "a" < "b", "abc" < "abd", "Z" < "a", "" < "a")
print(10 == "10", tonumber("10") == 10, "10" + 0 == 10)
for i = 0, 2, 0.5 do print("step", i) end
for i = 3, 1, -1 do print("down", i) end
for i = 1, 0 do print("never") end
for i = 1.5, 3 do print("from fraction", i) end
print(tonumber("0x1F"), tonumber("  0x10  "), tonumber("1e2"), tonumber(".5"), tonumber("5."))
print(tonumber(""), tonumber(" "), tonumber("1 2"), tonumber("abc"), tonumber("12a"))
print(tonumber("10", 2), tonumber("ff", 16), tonumber("zz", 36), tonumber("8", 8), tonumber("777", 8))
print(tonumber(nil) == nil, pcall(tonumber))
print(math.floor(-3.5), math.ceil(-3.5), math.abs(-4), math.max(3, 9, 2), math.min(3, 9, 2))
print(math.fmod(7, 3), math.fmod(-7, 3), math.modf(3.75), math.modf(-3.75))
print(math.sqrt(144), math.pow(2, 8), math.ldexp(0.75, 4), math.frexp(48))
print(math.floor(2^23 + 0.5), math.huge > 1e30, -math.huge < 0, math.deg(0), math.rad(0))
print(255 .. "", 1e15 == 10^15, 2^24 + 1 == 2^24, 16777217 == 16777216)
local big = 2^24
print(big, big + 1, big + 2, -big)
print(string.format("%.0f %.1f %d", 0.5, 0.25, -7))
print(#tostring(12345), tostring(0/0) == tostring(0/0), 1/0, -1/0)
print(math.max(0.5, 0.25) + math.min(-1, 1))
local t = {}
t[1.0] = "one"; t[2] = "two"; t[0.5] = "half"
print(t[1], t[2.0], t[0.5], #t)
