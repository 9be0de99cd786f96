-- Tables with string keys: a fresh table filled with 1000 keys, every key looked up twice, and
-- the table iterated, round after round.
local keys = {}
for i = 0, 999 do
    keys[i] = "key" .. i
end
local total = 0
for round = 0, 4799 do
    local t = {}
    for i = 0, 999 do
        t[keys[i]] = i
    end
    for i = 0, 999 do
        total = (total + t[keys[i]] + t[keys[999 - i]]) % 1000003
    end
    for key, value in pairs(t) do
        total = (total + value) % 1000003
    end
end
print(total)
