-- Arrays: elements appended one by one, read back by index, and a short array sorted.
local total = 0
for round = 0, 15999 do
    local a = {}
    for i = 0, 999 do
        a[#a + 1] = (i * 7919 + round) % 1000
    end
    for i = 0, 999 do
        total = (total + a[i + 1] * (i % 7)) % 1000003
    end
    local b = {}
    for i = 0, 49 do
        b[#b + 1] = a[i * 13 + 1]
    end
    table.sort(b)
    total = (total + b[1] + b[50]) % 1000003
end
print(total)
