-- Table library: sort with and without comparators, insert, remove,
-- concat, maxn, getn, foreach; the length border.
local t = {5, 2, 8, 1, 9, 3, 7, 4, 6, 10}
table.sort(t)
print(table.concat(t, " "))
table.sort(t, function(a, b) return a > b end)
print(table.concat(t, " "))
local names = {"pear", "apple", "fig", "banana", "cherry"}
table.sort(names)
print(table.concat(names, ","))
table.sort(names, function(a, b) return #a < #b end)
print(names[1], names[5])
local records = {}
for i = 1, 20 do records[i] = {key = (i * 7) % 20, id = i} end
table.sort(records, function(a, b) return a.key < b.key end)
local out = {}
for i = 1, 20 do out[i] = records[i].key end
print(table.concat(out, " "))
print(pcall(table.sort, {3, 1, "x"}))
print(pcall(table.sort, {1, 2, 3}, function(a, b) return true end))
local list = {}
table.insert(list, "a")
table.insert(list, "c")
table.insert(list, 2, "b")
table.insert(list, 1, "z")
print(table.concat(list, ","), #list)
print(table.remove(list), table.remove(list, 1), table.concat(list, ","))
print(table.remove({}), #list)
print(pcall(table.insert, list, 1, 2, 3))
print(table.concat({1, 2, 3}, ", ", 2, 3), table.concat({}, "x"), table.concat({1, 2}, "", 3))
print(pcall(table.concat, {1, {}, 3}))
print(table.maxn({1, 2, [10] = 3, [5.5] = 4}), table.getn({1, 2, 3}))
print(pcall(table.setn, {}, 1))
table.foreachi({"x", "y"}, print)
local seen = 0
table.foreach({a = 1, b = 2}, function(k, v) seen = seen + v end)
print("foreach", seen)
print(table.foreachi({1, 2, 3}, function(i, v) if v == 2 then return "stop" end end))
local holes = {1, 2, 3, nil, 5}
local n = #holes
print("border", n == 5 or n == 3)
local grow = {}
for i = 1, 100 do grow[i] = i end
for i = 1, 90 do grow[i] = nil end
print("sparse", grow[95], #grow == 100 or #grow == 0)
local keys = {}
local mixed = {10, 20, x = "a", [3] = 30, y = "b"}
local count = 0
for k, v in next, mixed do count = count + 1 end
print("next visits", count)
local nested = {a = {b = {c = "deep"}}}
print(nested.a.b.c, #{n = 1}, #{1, 2, nil})
