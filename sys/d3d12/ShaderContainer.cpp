// The container of the HLSL stand-in's programs: a magic for the compiler's kind, the format
// version, then the program's records in order, little-endian, with counted strings and lists.
// The reader checks every count against the bytes left, so damaged files fail cleanly.
#include "sys/d3d12/ShaderContainer.h"

#include "sys/d3d12/StandInBytes.h"

namespace d3d12standin {

namespace {

constexpr uint32_t classicMagic = 0x42435247; // "GRCB"
constexpr uint32_t dxilMagic = 0x49435247;    // "GRCI"
// readShaderContainer compares this for equality, so a container with any other value is refused
// before any record is read.
constexpr uint32_t formatVersion = 1;

// Writes the six numbers and the name, then the member count and, for each member, its name
// followed by its own type record. readType must walk the same order. members and memberNames are
// indexed together, so both must have the same length.
void writeType(ByteWriter& out, const ShaderType& type) {
    out.u32(type.typeClass);
    out.u32(type.type);
    out.u32(type.rows);
    out.u32(type.columns);
    out.u32(type.elements);
    out.u32(type.offset);
    out.text(type.name);
    out.u32(static_cast<uint32_t>(type.members.size()));
    for (size_t index = 0; index < type.members.size(); ++index) {
        out.text(type.memberNames[index]);
        writeType(out, type.members[index]);
    }
}

// The smallest record of each list, for the reader's count checks.
constexpr size_t typeRecordSize = 4 * 7 + 4;
// An element record is its name's 4-byte length prefix plus five numbers, so 4 * 6 = 24 bytes even
// when the name is empty.
constexpr size_t elementRecordSize = 4 * 6;

// depth is 0 for a variable's own type and grows by one per nesting level, so a chain deeper than
// maximumTypeDepth fails before its fields are read. Each member costs at least its name's length
// prefix plus a 32-byte type record (six numbers, the name's length, the member count), so a count
// that could not fit in the bytes left yields 0 and a failed reader.
bool readType(ByteReader& in, ShaderType& type, unsigned depth) {
    if (depth > maximumTypeDepth) return false;
    type.typeClass = static_cast<D3D_SHADER_VARIABLE_CLASS>(in.u32());
    type.type = static_cast<D3D_SHADER_VARIABLE_TYPE>(in.u32());
    type.rows = in.u32();
    type.columns = in.u32();
    type.elements = in.u32();
    type.offset = in.u32();
    type.name = in.text();
    const uint32_t members = in.count(4 + typeRecordSize);
    type.memberNames.resize(members);
    type.members.resize(members);
    for (uint32_t index = 0; index < members && in.ok(); ++index) {
        type.memberNames[index] = in.text();
        if (!readType(in, type.members[index], depth + 1)) return false;
    }
    return in.ok();
}

// The mask is widened to 32 bits here, and readElements narrows it back to a BYTE.
void writeElements(ByteWriter& out, const std::vector<ShaderSignatureElement>& elements) {
    out.u32(static_cast<uint32_t>(elements.size()));
    for (const auto& element : elements) {
        out.text(element.semanticName);
        out.u32(element.semanticIndex);
        out.u32(element.registerIndex);
        out.u32(element.systemValue);
        out.u32(element.componentType);
        out.u32(element.mask);
    }
}

// The list is resized to the checked count first, so a damaged count gives an empty list. Later
// reads on a failed reader return zeros and empty names, and readShaderContainer's final atEnd
// check turns that into false.
void readElements(ByteReader& in, std::vector<ShaderSignatureElement>& elements) {
    elements.resize(in.count(elementRecordSize));
    for (auto& element : elements) {
        element.semanticName = in.text();
        element.semanticIndex = in.u32();
        element.registerIndex = in.u32();
        element.systemValue = static_cast<D3D_NAME>(in.u32());
        element.componentType = static_cast<D3D_REGISTER_COMPONENT_TYPE>(in.u32());
        element.mask = static_cast<BYTE>(in.u32());
    }
}

} // namespace

// Lays the fields out in exactly the order readShaderContainer reads them. The hash comes before
// the profile and entry, although the struct declares it after them. The magic carries the kind,
// so no separate field is needed.
std::vector<uint8_t> writeShaderContainer(const ShaderProgram& program) {
    ByteWriter out;
    out.u32(program.kind == ContainerKind::dxil ? dxilMagic : classicMagic);
    out.u32(formatVersion);
    out.u32(program.version);
    out.u64(program.textHash);
    out.text(program.profile);
    out.text(program.entry);
    for (UINT size : program.threadGroup)
        out.u32(size);
    writeElements(out, program.inputs);
    writeElements(out, program.outputs);
    out.u32(static_cast<uint32_t>(program.constantBuffers.size()));
    for (const auto& buffer : program.constantBuffers) {
        out.text(buffer.name);
        out.u32(buffer.size);
        out.u32(static_cast<uint32_t>(buffer.variables.size()));
        for (const auto& variable : buffer.variables) {
            out.text(variable.name);
            out.u32(variable.offset);
            out.u32(variable.size);
            out.u32(variable.flags);
            writeType(out, variable.type);
        }
    }
    out.u32(static_cast<uint32_t>(program.bindings.size()));
    for (const auto& binding : program.bindings) {
        out.text(binding.name);
        out.u32(binding.type);
        out.u32(binding.bindPoint);
        out.u32(binding.bindCount);
        out.u32(binding.space);
        out.u32(binding.flags);
        out.u32(binding.returnType);
        out.u32(binding.dimension);
    }
    // The root signature is written last as a counted blob, so the reader can require that nothing
    // follows it.
    out.raw(program.rootSignature);
    return out.bytes;
}

// Only the first four bytes are examined, so a damaged body still passes here and fails later in
// readShaderContainer.
bool looksLikeShaderContainer(const void* bytes, size_t size) {
    if (bytes == nullptr || size < 4) return false;
    ByteReader in(bytes, size);
    const uint32_t magic = in.u32();
    return magic == classicMagic || magic == dxilMagic;
}

// The output is reset before reading. After a failure it keeps whatever was read up to that point,
// so callers must ignore it when false is returned.
bool readShaderContainer(const void* bytes, size_t size, ShaderProgram& program) {
    if (!looksLikeShaderContainer(bytes, size)) return false;
    ByteReader in(bytes, size);
    program = ShaderProgram{};
    program.kind = in.u32() == dxilMagic ? ContainerKind::dxil : ContainerKind::classic;
    if (in.u32() != formatVersion) return false;
    program.version = in.u32();
    program.textHash = in.u64();
    program.profile = in.text();
    program.entry = in.text();
    for (UINT& groupSize : program.threadGroup)
        groupSize = in.u32();
    readElements(in, program.inputs);
    readElements(in, program.outputs);
    // Each buffer record needs at least 12 bytes: the name's length, the size and the variable
    // count.
    program.constantBuffers.resize(in.count(12));
    for (auto& buffer : program.constantBuffers) {
        buffer.name = in.text();
        buffer.size = in.u32();
        // A variable is at least 16 bytes (name length, offset, size, flags) plus a 32-byte type
        // record, 48 in all.
        buffer.variables.resize(in.count(16 + typeRecordSize));
        for (auto& variable : buffer.variables) {
            variable.name = in.text();
            variable.offset = in.u32();
            variable.size = in.u32();
            variable.flags = in.u32();
            if (!readType(in, variable.type, 0)) return false;
        }
        // Stops before the next buffer once any variable has failed, instead of resizing further
        // lists from zeroed counts.
        if (!in.ok()) return false;
    }
    // A binding is at least 32 bytes: the name's length and seven numbers.
    program.bindings.resize(in.count(32));
    for (auto& binding : program.bindings) {
        binding.name = in.text();
        binding.type = static_cast<D3D_SHADER_INPUT_TYPE>(in.u32());
        binding.bindPoint = in.u32();
        binding.bindCount = in.u32();
        binding.space = in.u32();
        binding.flags = in.u32();
        binding.returnType = static_cast<D3D_RESOURCE_RETURN_TYPE>(in.u32());
        binding.dimension = static_cast<D3D_SRV_DIMENSION>(in.u32());
    }
    program.rootSignature = in.raw();
    // atEnd is false both for a failed reader and for trailing bytes, so a container longer than
    // its records is refused.
    return in.atEnd();
}

} // namespace d3d12standin
