#pragma once
// The packet contract between drivers and the parser (TMIDIPacketiser.h), as a checker:
// feed it the packets a driver hands to read(), in order; it says which one broke it.

#include <cstdint>
#include <string>
#include <vector>

class TPacketContract
{
public:
    // Empty when `packet` may follow the packets checked so far; else what is wrong.
    std::string check(const std::vector<std::uint8_t>& p)
    {
        if (p.empty())
            return "empty packet";
        const std::uint8_t first = p[0];
        if (first >= 0xF8)
            return p.size() == 1 ? std::string() : "real-time byte with company";
        if (first < 0x80) {
            if (!m_open)
                return "data bytes outside a system-exclusive message";
            return sysExBody(p, 0);
        }
        if (first == 0xF0 || first == 0xF7) {
            m_open = true;
            return sysExBody(p, 1);
        }
        m_open = false; // any other status closes an open message in the parser
        const size_t length = messageLength(first);
        if (p.size() != length)
            return "message of " + std::to_string(p.size()) + " bytes, " + std::to_string(length) + " expected";
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i] & 0x80)
                return "status byte among data bytes";
        return {};
    }

    bool sysExOpen() const { return m_open; }

    static size_t messageLength(std::uint8_t status)
    {
        if (status < 0xF0)
            return (status & 0xE0) == 0xC0 ? 2 : 3;
        if (status == 0xF1 || status == 0xF3)
            return 2;
        return status == 0xF2 ? 3 : 1;
    }

private:
    std::string sysExBody(const std::vector<std::uint8_t>& p, size_t from)
    {
        for (size_t i = from; i < p.size(); ++i) {
            if (p[i] == 0xF7) {
                if (i + 1 != p.size())
                    return "bytes after the end of a system-exclusive message";
                m_open = false;
            } else if (p[i] & 0x80) {
                return "status byte inside system-exclusive data";
            }
        }
        return {};
    }

    bool m_open = false;
};
