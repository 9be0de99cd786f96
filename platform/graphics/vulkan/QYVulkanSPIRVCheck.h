// The structural check that a SPIR-V module passes before SPIRV-Cross parses it. SPIRV-Cross trusts
// its input: an operand missing from an instruction or an id outside the module's bound is read
// or indexed unchecked. The check holds every instruction to the operands that SPIRV-Cross reads.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the words (header included) form a module SPIRV-Cross may parse safely: every
// instruction inside the module and long enough for its opcode, every id below the bound and
// defined once, types and constants built only from what was defined before them, and no null
// constant of an array longer than 65,536 elements.
bool QYVulkanCheckSPIRVModule(const uint32_t* words, size_t count);
