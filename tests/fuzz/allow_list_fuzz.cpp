// Reads arbitrary words as the bridge's --allow list, and checks what it
// makes of them against the C library's address reader and against the bits
// themselves.
//
// The input is the words, each ended by a zero byte (the last one by the
// input's end); each is one --allow value.
//
// Checks, for each word: it is read exactly when the C library's inet_pton
// reads its address (the word up to its first '/', IPv6 when it holds a
// colon), any prefix length is decimal without a leading zero and within the
// address's bits, and no bit is set after the prefix; then to the same bytes
// and length, the whole address's for none. A refused word leaves the block
// as it was; a block read has its text as written, reads back, written the C
// library's way, to the same block, and holds its own address and exactly
// those that differ from it only after the prefix. For the words together: the bridge's command line takes them
// as --allow values exactly when each reads alone, in their order, and names
// the first it refuses; a peer is let in exactly when some block of its
// family has its first bits. The sanitizers catch any access outside a buffer.
#include "allowed_addresses.h"
#include "bridge_args.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t MOST_WORDS = 16;

[[noreturn]] void Fail(const char* what, const std::string& word)
{
    std::fprintf(stderr, "allow_list_fuzz: %s: %s\n", what, word.c_str());
    std::abort();
}

std::vector<std::string> Words(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() <= MOST_WORDS; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    if (words.size() > MOST_WORDS) {
        words.pop_back();
    }
    return words;
}

unsigned Bit(const std::array<uint8_t, 16>& bytes, unsigned index)
{
    return static_cast<unsigned>(bytes[index / 8]) >> (7 - index % 8) & 1u;
}

unsigned AddressBits(const IpAddress& address) { return address.v6 ? 128 : 32; }

// The block's own reading, bit by bit: the peer's family, and its first
// bits those of the block.
bool Holds(const AddressBlock& block, const IpAddress& peer)
{
    if (block.first.v6 != peer.v6) {
        return false;
    }
    for (unsigned i = 0; i < block.bits; ++i) {
        if (Bit(block.first.bytes, i) != Bit(peer.bytes, i)) {
            return false;
        }
    }
    return true;
}

IpAddress Flipped(const IpAddress& address, unsigned bit)
{
    IpAddress flipped = address;
    flipped.bytes[bit / 8] = static_cast<uint8_t>(flipped.bytes[bit / 8] ^ 0x80u >> bit % 8);
    return flipped;
}

// The address part as the C library reads it; false where it refuses it.
bool LibraryReads(const std::string& address, bool v6, std::array<uint8_t, 16>& bytes)
{
    bytes = {};
    return inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), bytes.data()) == 1;
}

std::string LibraryText(const AddressBlock& block)
{
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(block.first.v6 ? AF_INET6 : AF_INET, block.first.bytes.data(), text, sizeof text) == nullptr) {
        Fail("the C library cannot write a block read", block.text);
    }
    return std::string(text) + "/" + std::to_string(block.bits);
}

bool SameBlock(const AddressBlock& a, const AddressBlock& b)
{
    return a.first.v6 == b.first.v6 && a.first.bytes == b.first.bytes && a.bits == b.bits;
}

void CheckRead(const std::string& word, const AddressBlock& block)
{
    if (block.text != word) {
        Fail("a block's text is not the word", word);
    }
    if (block.bits > AddressBits(block.first) || (!block.first.v6 && block.first.bytes[4] != 0)) {
        Fail("a block's prefix or address does not fit its family", word);
    }
    for (unsigned i = block.bits; i < AddressBits(block.first); ++i) {
        if (Bit(block.first.bytes, i) != 0) {
            Fail("a block read has a bit set after its prefix", word);
        }
    }
    AddressBlock again;
    const std::string written = LibraryText(block);
    if (!ParseAddressBlock(written, again) || !SameBlock(again, block)) {
        Fail("a block written the C library's way reads back otherwise", word + " as " + written);
    }
    std::vector<AddressBlock> list = {block};
    if (!IsAllowed(list, block.first)) {
        Fail("a block does not hold its own address", word);
    }
    for (unsigned i = 0; i < AddressBits(block.first); ++i) {
        if (IsAllowed(list, Flipped(block.first, i)) != (i >= block.bits)) {
            Fail("a block holds an address outside it, or not one inside", word + " bit " + std::to_string(i));
        }
    }
}

// A prefix length as people write it: decimal without a leading zero, at
// most most; the whole address's for none.
bool ReadsAsBits(const std::string& word, size_t slash, unsigned most, unsigned& bits)
{
    if (slash == std::string::npos) {
        bits = most;
        return true;
    }
    const std::string text = word.substr(slash + 1);
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text[0] == '0' && text != "0")) {
        return false;
    }
    bits = static_cast<unsigned>(std::stoul(text));
    return bits <= most;
}

void CheckWord(const std::string& word)
{
    const size_t slash = word.find('/');
    const std::string address = word.substr(0, slash);
    const bool v6 = address.find(':') != std::string::npos;
    AddressBlock block;
    block.bits = 999;
    const bool read = ParseAddressBlock(word, block);

    IpAddress library;
    library.v6 = v6;
    unsigned bits = 0;
    bool readable = LibraryReads(address, v6, library.bytes) && ReadsAsBits(word, slash, v6 ? 128 : 32, bits);
    for (unsigned i = bits; readable && i < AddressBits(library); ++i) {
        readable = Bit(library.bytes, i) == 0;
    }
    if (read != readable) {
        Fail(read ? "a word read that names no block" : "a word refused that names one block", word);
    }
    if (!read) {
        if (block.bits != 999 || !block.text.empty()) {
            Fail("a refused word changed the block", word);
        }
        return;
    }
    if (block.first.bytes != library.bytes || block.first.v6 != v6 || block.bits != bits) {
        Fail("a block read otherwise than the C library reads its address", word);
    }
    CheckRead(word, block);
}

// The words as --allow values of the bridge's command line, and peers near
// each block's address checked against the blocks one by one.
void CheckList(const std::vector<std::string>& words)
{
    std::vector<std::string> args;
    std::vector<AddressBlock> blocks;
    std::string firstRefused;
    bool refused = false;
    for (const std::string& word : words) {
        args.push_back("--allow");
        args.push_back(word);
        AddressBlock block;
        if (ParseAddressBlock(word, block)) {
            blocks.push_back(block);
        } else if (!refused) {
            refused = true;
            firstRefused = word;
        }
    }
    BridgeOptions options;
    std::string error;
    const bool taken = ParseBridgeArgs(args, options, error);
    if (taken == refused) {
        Fail("the command line took --allow values otherwise than each reads alone", error);
    }
    if (refused) {
        if (error.find(firstRefused) == std::string::npos) {
            Fail("the command line's error does not name the first value refused", error);
        }
        return;
    }
    if (options.allowed.size() != blocks.size()) {
        Fail("the command line kept other blocks", error);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!SameBlock(options.allowed[i], blocks[i]) || options.allowed[i].text != blocks[i].text) {
            Fail("the command line kept other blocks, or in another order", blocks[i].text);
        }
    }
    for (const AddressBlock& block : blocks) {
        for (unsigned bit = 0; bit < AddressBits(block.first); bit += 7) {
            const IpAddress peer = Flipped(block.first, bit);
            bool held = false;
            for (const AddressBlock& other : blocks) {
                held = held || Holds(other, peer);
            }
            if (IsAllowed(blocks, peer) != held) {
                Fail("a peer let in otherwise than its blocks hold it", block.text);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> words = Words(data, size);
    for (const std::string& word : words) {
        CheckWord(word);
    }
    CheckList(words);
    return 0;
}
