-- Method calls: a method of the object itself and one found through its delegate, both reading
-- fields of this.
local Shape = {}
function Shape.area(self)
    return self.w * self.h
end
local ShapeMeta = { __index = Shape }
function makeRect(w, h)
    local r = { w = w, h = h }
    function r.perimeter(self)
        return 2 * (self.w + self.h)
    end
    setmetatable(r, ShapeMeta)
    return r
end
local r = makeRect(3, 4)
local total = 0
for i = 0, 12499999 do
    total = (total + r:area() + r:perimeter()) % 1000003
end
print(total)
