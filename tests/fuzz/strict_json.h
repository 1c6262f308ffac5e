// A strict reader of JSON text, for the checks of the fuzz targets: what it
// takes, any JSON reader takes, and it refuses what a lenient one might let
// pass (a raw control character in a string, a lone surrogate, bytes that are
// not UTF-8, a number with a leading zero, a comma before a closing bracket,
// anything after the value, a key twice in one object). Written for the tests
// so that no JSON library is needed. It builds no tree: a check that wants
// more than the verdict watches the strings and arrays go by.
#pragma once

#include <cstddef>
#include <string>

class JsonWatcher {
public:
    virtual ~JsonWatcher() = default;
    // A string value, decoded to UTF-8, and the key it stands under ("" for
    // an array's item, or for the whole document).
    virtual void String(const std::string& key, const std::string& value) = 0;
    // The end of an array of items values, and the key it stands under.
    virtual void ArrayEnd(const std::string& key, size_t items) = 0;
};

// Reads text as one JSON value with only white space around it, nested at
// most maxDepth arrays and objects deep, telling watcher (when there is one)
// of its strings and arrays in the order they stand. False, with what and
// where in error, for anything else.
bool CheckStrictJson(const std::string& text, std::string& error, JsonWatcher* watcher = nullptr,
                     size_t maxDepth = 64);

// The UTF-8 of the code points U+0000 to U+00FF that bytes stand for, one a
// byte: what a JSON string that escapes each byte above 0x7E as \u00XX
// decodes to.
std::string Latin1AsUtf8(const std::string& bytes);
