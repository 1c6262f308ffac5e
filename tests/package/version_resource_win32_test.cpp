// Every program of the package and the client DLL carry the build's version
// in their version resource (what Explorer's Properties shows), and the
// version a program prints is that one.
#include "port_broker_client.h"

#include "child_process_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The file names of the programs, as the build lists them (port_broker_program).
std::vector<std::string> Programs()
{
    std::vector<std::string> programs;
    std::istringstream list(PORT_BROKER_PROGRAM_FILES);
    for (std::string program; std::getline(list, program, ',');) {
        programs.push_back(program);
    }
    return programs;
}

const char* const CLIENT_DLL = "port_broker_client.dll";

struct VersionResource {
    bool found = false;
    VS_FIXEDFILEINFO fixed = {};
    std::string fileVersion;
    std::string productVersion;
    std::string originalFilename;
    std::string description;
};

std::string StringValue(std::vector<char>& data, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return "(none)";
    }
    return std::string(value);
}

VersionResource ReadVersion(const std::string& path)
{
    VersionResource resource;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        return resource;
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) {
        return resource;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return resource;
    }
    resource.found = true;
    resource.fixed = *fixed;
    resource.fileVersion = StringValue(data, "FileVersion");
    resource.productVersion = StringValue(data, "ProductVersion");
    resource.originalFilename = StringValue(data, "OriginalFilename");
    resource.description = StringValue(data, "FileDescription");
    return resource;
}

const DWORD VERSION_MS = (PORT_BROKER_VERSION_MAJOR << 16) | PORT_BROKER_VERSION_MINOR;
const DWORD VERSION_LS = PORT_BROKER_VERSION_PATCH << 16;

TEST(VersionResource, EveryProgramAndTheDllCarryTheBuildsVersion)
{
    std::vector<std::string> files = Programs();
    ASSERT_GE(files.size(), 2u) << PORT_BROKER_PROGRAM_FILES;
    files.push_back(CLIENT_DLL);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const VersionResource resource = ReadVersion(ExeDir() + file);
        ASSERT_TRUE(resource.found);
        EXPECT_EQ(VS_FFI_SIGNATURE, resource.fixed.dwSignature);
        EXPECT_EQ(VERSION_MS, resource.fixed.dwFileVersionMS);
        EXPECT_EQ(VERSION_LS, resource.fixed.dwFileVersionLS);
        EXPECT_EQ(VERSION_MS, resource.fixed.dwProductVersionMS);
        EXPECT_EQ(VERSION_LS, resource.fixed.dwProductVersionLS);
        EXPECT_EQ(file == CLIENT_DLL ? DWORD(VFT_DLL) : DWORD(VFT_APP), resource.fixed.dwFileType);
        EXPECT_EQ(PORT_BROKER_VERSION, resource.fileVersion);
        EXPECT_EQ(PORT_BROKER_VERSION, resource.productVersion);
        EXPECT_EQ(file, resource.originalFilename);
        EXPECT_NE("(none)", resource.description);
    }
}

TEST(VersionResource, TheVersionPrintedIsTheOneInTheResource)
{
    for (const std::string& file : Programs()) {
        // The broker takes no option but --push: it prints no version.
        if (file == "port_broker.exe") {
            continue;
        }
        SCOPED_TRACE(file);
        ChildProcess program;
        ASSERT_TRUE(program.Start("\"" + ExeDir() + file + "\" --version")) << program.Error();
        ASSERT_TRUE(program.Wait(20000));
        EXPECT_EQ(0u, program.ExitCode());
        const std::string name = file.substr(0, file.size() - 4);
        const VersionResource resource = ReadVersion(ExeDir() + file);
        EXPECT_EQ(name + " " + resource.fileVersion, program.ReadLine(0));
        EXPECT_EQ("", program.ReadAvailable());
    }
    // The DLL tells its version by a call.
    const VersionResource dll = ReadVersion(ExeDir() + CLIENT_DLL);
    const uint32_t version = pb_version();
    EXPECT_EQ(dll.fixed.dwFileVersionMS, ((version >> 16) << 16) | ((version >> 8) & 0xFF));
    EXPECT_EQ(dll.fixed.dwFileVersionLS, (version & 0xFF) << 16);
}

}  // namespace
