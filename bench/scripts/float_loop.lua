-- Float arithmetic in a counting loop: a damped value accumulated, reset when it gets small.
local x = 0.0
local v = 1.0
local resets = 0
for i = 0, 89999999 do
    x = x + v * 0.5
    v = v * 0.999
    if v < 0.001 then
        v = 1.0
        resets = resets + 1
    end
end
print(resets)
