#pragma once

#include "halvo_pwd_manager/crypto/random_source.h"

#include <QByteArray>

#include <cstring>
#include <stdexcept>

// Hands out the given bytes in order, for known-answer tests.
class ScriptedRandom final : public halvo_pwd_manager::RandomSource
{
public:
    explicit ScriptedRandom(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    void fill(unsigned char *out, std::size_t count) override
    {
        if (m_offset + qsizetype(count) > m_bytes.size())
            throw std::logic_error("the scripted random bytes ran out");
        std::memcpy(out, m_bytes.constData() + m_offset, count);
        m_offset += qsizetype(count);
    }

private:
    QByteArray m_bytes;
    qsizetype m_offset = 0;
};
