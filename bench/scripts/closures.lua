-- Closures with upvalues: counters that read and write a local of the call that made them, a
-- new counter every hundred calls.
function makeCounter(step)
    local count = 0
    return function()
        count = count + step
        return count
    end
end
local total = 0
local counter = nil
for i = 0, 29999999 do
    if i % 100 == 0 then counter = makeCounter(i % 7 + 1) end
    total = (total + counter()) % 1000003
end
print(total)
