// A COM name of the test prefix whose port end is an empty file of the build
// tree instead of a pty. Every COM name of the prefix leads into the build's
// lines folder (tools/wine-run), so this is how a test reaches a port that
// opens but is no serial device: every call that needs one fails, and no
// device of the machine is ever involved.
#pragma once

#include <string>

class FileInPlaceOfPort {
public:
    // Makes BUILD/lines/com<number>; the line of that number must not be started.
    explicit FileInPlaceOfPort(int number);
    // Removes the file.
    ~FileInPlaceOfPort();
    FileInPlaceOfPort(const FileInPlaceOfPort&) = delete;
    FileInPlaceOfPort& operator=(const FileInPlaceOfPort&) = delete;

    bool Made() const { return m_made; }
    // The port's device path, "\\.\COM<number>".
    const std::string& PortName() const { return m_portName; }

private:
    std::string m_path;  // the file, as wine's Z: drive names it
    std::string m_portName;
    bool m_made = false;
};
