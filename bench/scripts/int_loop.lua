-- Integer arithmetic in a counting loop: multiply, add and remainder on locals.
local sum = 0
for i = 0, 119999999 do
    sum = (sum + i * 7) % 1000003
end
print(sum)
