-- Allocation churn: short-lived tables, arrays and strings, with a ring of 1000 recent tables
-- kept alive. (The Sprig script ends a frame every 10000 objects for its collector; Lua's
-- collector is incremental and needs no frames.)
local ring = {}
local total = 0
for i = 0, 1999999 do
    local t = { x = i, y = i % 13 }
    local a = { t.y, t.x % 7, 1 }
    local s = "n" .. (i % 5000)
    ring[i % 1000] = t
    local other = ring[(i * 7) % 1000]
    if other ~= nil then total = total + other.y end
    total = (total + a[1] + a[2]) % 1000003
end
print(total)
