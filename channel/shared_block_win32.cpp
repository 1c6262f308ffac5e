#include "shared_block_win32.h"

#include "system_error_text_win32.h"

#include <utility>

namespace {

std::string SharedBlockName(int32_t portNumber)
{
    char name[32];
    SharedAreaName(portNumber, name, sizeof name);
    return name;
}

}  // namespace

NamedMapping NamedMapping::Create(const std::string& name, uint32_t size)
{
    NamedMapping block;
    block.m_mapping.Reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, size, name.c_str()));
    const DWORD error = GetLastError();
    if (!block.m_mapping) {
        block.m_failure = MappingFailure::Naming;
        block.m_errorCode = error;
        return block;
    }
    block.m_alreadyExisted = error == ERROR_ALREADY_EXISTS;
    block.Map(FILE_MAP_READ | FILE_MAP_WRITE, size);
    return block;
}

NamedMapping NamedMapping::Open(const std::string& name, uint32_t size, MappingAccess access)
{
    const DWORD rights =
        access == MappingAccess::Read ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
    NamedMapping block;
    block.m_mapping.Reset(OpenFileMappingA(rights, FALSE, name.c_str()));
    if (!block.m_mapping) {
        block.m_failure = MappingFailure::Naming;
        block.m_errorCode = GetLastError();
        return block;
    }
    block.Map(rights, size);
    return block;
}

void NamedMapping::Map(DWORD access, uint32_t size)
{
    m_view.reset(MapViewOfFile(m_mapping.Get(), access, 0, 0, static_cast<SIZE_T>(size)));
    if (!m_view) {
        m_failure = MappingFailure::Mapping;
        m_errorCode = GetLastError();
    }
}

std::string NamedMapping::Describe(const std::string& name) const
{
    switch (m_failure) {
    case MappingFailure::Naming:
        return "cannot open " + name + " " + ErrorCodeText(m_errorCode);
    case MappingFailure::Mapping:
        return "cannot map " + name + " " + ErrorCodeText(m_errorCode);
    case MappingFailure::None:
        break;
    }
    return std::string();
}

SharedBlock::SharedBlock(std::string name, NamedMapping mapping)
    : m_name(std::move(name)), m_mapping(std::move(mapping))
{
}

SharedBlock SharedBlock::Create(int32_t portNumber)
{
    std::string name = SharedBlockName(portNumber);
    NamedMapping mapping = NamedMapping::Create(name, static_cast<uint32_t>(SHARED_AREA_SIZE));
    return SharedBlock(std::move(name), std::move(mapping));
}

SharedBlock SharedBlock::Open(int32_t portNumber, MappingAccess access)
{
    std::string name = SharedBlockName(portNumber);
    NamedMapping mapping =
        NamedMapping::Open(name, static_cast<uint32_t>(SHARED_AREA_SIZE), access);
    return SharedBlock(std::move(name), std::move(mapping));
}
