-- Closures, upvalues shared between functions, and loops that capture.
local function counter()
  local n = 0
  return function() n = n + 1; return n end, function() return n end
end
local inc, get = counter()
inc(); inc(); inc()
print("counter", get())

local fns = {}
for i = 1, 5 do
  fns[i] = function() return i * 10 end
end
for i = 1, 5 do print("captured", i, fns[i]()) end

local function outer()
  local x = 1
  local function middle()
    local function inner() x = x * 2; return x end
    return inner
  end
  return middle(), function() return x end
end
local f, g = outer()
f(); f(); f()
print("nested", g())

local acc = {}
local i = 1
while i <= 3 do
  local j = i
  acc[i] = function() return j + i end
  i = i + 1
end
print("while captures", acc[1](), acc[2](), acc[3]())

local function recursive(n) if n == 0 then return 0 end return n + recursive(n - 1) end
print("recursion", recursive(100))

local function tail(n, a) if n == 0 then return a end return tail(n - 1, a + 1) end
print("tail calls", tail(100000, 0))

local mutual = {}
function mutual.even(n) if n == 0 then return true end return mutual.odd(n - 1) end
function mutual.odd(n) if n == 0 then return false end return mutual.even(n - 1) end
print("mutual", mutual.even(10), mutual.odd(7))

do
  local a, b = 1, 2
  local function swap() a, b = b, a end
  swap()
  print("swap", a, b)
end
