// Random identifiers and secrets from libsodium's generator.
#pragma once

#include <QByteArray>
#include <QString>

namespace backend::random {

// Letters and digits, as document ids and user ids look.
QString alnum(int length);
// Decimal digits, e.g. a six-digit SMS code.
QString digits(int length);
// `bytes` random bytes as unpadded base64url text (tokens).
QString token(int bytes = 32);
// A version-4 UUID in its text form.
QString uuid4();
// SHA-256-sized BLAKE2b digest, hex: what we keep instead of a token or code.
QString digest(const QString& secret);
// Comparison that takes the same time wherever the texts differ.
bool equalSecrets(const QString& a, const QString& b);

}  // namespace backend::random
