/*
 * Makes random text, identifiers and digests of secrets with libsodium. Each entry point first
 * runs ensureSodium so that the library is set up before any call into it.
 */
#include "backend/common/random_id.h"

#include <sodium.h>

#include <QUuid>

namespace backend::random {
namespace {
void ensureSodium() {
    // A function-local static is initialised exactly once, even when several threads call at the
    // same time.
    static const bool ok = sodium_init() >= 0;
    Q_UNUSED(ok);
}
QString fromAlphabet(const char* alphabet, uint32_t size, int length) {
    ensureSodium();
    QString out;
    out.reserve(length);
    // randombytes_uniform picks without modulo bias, so each of the size characters is equally
    // likely.
    for (int i = 0; i < length; ++i) out.append(QChar::fromLatin1(alphabet[randombytes_uniform(size)]));
    return out;
}
}  // namespace

QString alnum(int length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return fromAlphabet(kAlphabet, sizeof(kAlphabet) - 1, length);
}

QString digits(int length) { return fromAlphabet("0123456789", 10, length); }

QString token(int bytes) {
    ensureSodium();
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    // With the default 32 bytes, the unpadded base64url text is 43 characters long.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString uuid4() {
    ensureSodium();
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, the RFC 4122 variant, as
    // a version-4 UUID requires.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(b), 16)).toString(QUuid::WithoutBraces);
}

QString digest(const QString& secret) {
    ensureSodium();
    const QByteArray in = secret.toUtf8();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(in.constData()), size_t(in.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

bool equalSecrets(const QString& a, const QString& b) {
    ensureSodium();
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    // Texts of different byte lengths return at once; only texts of equal length go through
    // sodium_memcmp.
    if (x.size() != y.size()) return false;
    return sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

}  // namespace backend::random
