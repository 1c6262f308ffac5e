// How a failed system call reads in the project's messages: the error code in
// one fixed form after what failed, and the system's own words for it where a
// message gives them.
#pragma once

#include <cstdint>
#include <string>

// "(error 5)", for "cannot open the log x.log (error 5)". With words, the
// system's words for the code follow it: "(error 10048: <words>)"; empty
// words leave the plain form.
std::string ErrorCodeText(uint32_t code, const std::string& words = std::string());

// What the system says of an error code (FormatMessageA, in its default
// language), without the line end and full stop that close it, so that it
// can stand inside a sentence; empty when the system has no text for the code.
std::string SystemErrorText(uint32_t code);
