-- Strings: a text built by concatenation, then cut into slices whose lengths are summed.
local total = 0
for round = 0, 29999 do
    local s = "r" .. round
    for i = 0, 99 do
        s = s .. "ab" .. i
    end
    total = total + #s
    for i = 0, 199 do
        local piece = string.sub(s, i + 1, i + 10)
        total = total + #piece
    end
end
print(total)
