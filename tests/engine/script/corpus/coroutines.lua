-- Coroutines: resume and yield values, status, wrap, errors inside.
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c, d = coroutine.yield(a + b)
  print("resumed with", c, d)
  local e = coroutine.yield(c * d)
  return "end", e
end)
print("status", coroutine.status(co))
print(coroutine.resume(co, 1, 2))
print("status", coroutine.status(co))
print(coroutine.resume(co, 3, 4))
print(coroutine.resume(co, "last"))
print("status", coroutine.status(co))
print(coroutine.resume(co))

local gen = coroutine.wrap(function()
  for i = 1, 3 do coroutine.yield(i) end
  return "done"
end)
print("wrap", gen(), gen(), gen(), gen())
print(pcall(gen))

local bad = coroutine.create(function() error("inside") end)
print(coroutine.resume(bad))
print("dead after error", coroutine.status(bad))

local bad2 = coroutine.create(function() error({code = 7}) end)
local ok, err = coroutine.resume(bad2)
print("table error", ok, type(err), err.code)

print("running main", coroutine.running())
local inner
local outer = coroutine.create(function()
  inner = coroutine.create(function()
    print("outer status seen from inner", coroutine.status(outer))
    coroutine.yield()
  end)
  coroutine.resume(inner)
  print("inner status", coroutine.status(inner))
  coroutine.yield()
end)
coroutine.resume(outer)
print("outer", coroutine.status(outer))

local function producer()
  return coroutine.wrap(function()
    for _, w in next, {"a", "b", "c"} do coroutine.yield(w) end
  end)
end
local words = {}
for w in producer() do words[#words + 1] = w end
print("generic for", table.concat(words, "-"))
print(pcall(coroutine.yield, 1))
print(select("#", coroutine.resume(coroutine.create(function() end))))
