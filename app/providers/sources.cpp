/*
 * Holds the two installed sources as plain process-wide pointers: setting one replaces the
 * previous without deleting it, and nullptr clears it.
 */
#include "app/providers/auth_state_source.h"
#include "app/providers/user_doc_source.h"

namespace {
AuthStateSource* g_auth = nullptr;
UserDocSource* g_userDoc = nullptr;
}  // namespace

AuthStateSource* authStateSource() { return g_auth; }
void setAuthStateSource(AuthStateSource* source) { g_auth = source; }
UserDocSource* userDocSource() { return g_userDoc; }
void setUserDocSource(UserDocSource* source) { g_userDoc = source; }
