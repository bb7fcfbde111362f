#include "halvo_base/text/secret_wipe.h"

#include <gtest/gtest.h>

using namespace halvo_base;

namespace {

template <typename Char>
bool allZero(const Char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != Char(0))
            return false;
    }
    return true;
}

} // namespace

TEST(SecretWipe, OverwritesTheBufferItHoldsAndNeverAnotherHoldersText)
{
    // The only holder: its own buffer is overwritten (fill would do the same).
    QString alone = QString::fromUtf8("correct horse");
    const QChar *buffer = alone.constData();
    wipeText(alone);
    EXPECT_TRUE(alone.isEmpty());
    EXPECT_EQ(alone.constData(), buffer); // the allocation stays, zeroed
    EXPECT_TRUE(allZero(buffer, 13));

    // A copy was handed on (implicit sharing): fill would detach and zero a
    // fresh buffer, leaving the secret in the shared one. Wiping drops this
    // reference only, and the last holder's wipe reaches the secret.
    QString held = QString::fromUtf8("correct horse");
    const QChar *shared = held.constData();
    QString handedOn = held;
    wipeText(handedOn);
    EXPECT_TRUE(handedOn.isEmpty());
    EXPECT_EQ(held, u"correct horse"_qs);
    wipeText(held);
    EXPECT_TRUE(allZero(shared, 13));

    QString viaFill = QString::fromUtf8("correct horse");
    const QChar *fillBuffer = viaFill.constData();
    const QString keeper = viaFill;
    viaFill.fill(QChar(0));
    EXPECT_FALSE(allZero(fillBuffer, 13)); // why fill is not used on secrets
    EXPECT_EQ(keeper, u"correct horse"_qs);

    // Literal text lives in read-only data: emptied, never written.
    QString literal = u"not a secret"_qs;
    wipeText(literal);
    EXPECT_TRUE(literal.isEmpty());

    QByteArray bytes = QByteArray("s3cret bytes");
    const char *raw = bytes.constData();
    wipeBytes(bytes);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(allZero(raw, 12));
    QByteArray sharedBytes = QByteArray("s3cret bytes");
    QByteArray otherHolder = sharedBytes;
    wipeBytes(sharedBytes);
    EXPECT_EQ(otherHolder, "s3cret bytes");

    // The guard wipes when its scope ends.
    QString scoped = QString::fromUtf8("scoped secret");
    const QChar *scopedBuffer = scoped.constData();
    {
        const TextWipeGuard guard(scoped);
    }
    EXPECT_TRUE(allZero(scopedBuffer, 13));
}
