// The application-wide state: seven providers, each made on first use and kept for the process.
#pragma once

#include "app/providers/app_locale_notifier.h"
#include "app/providers/auth_state_source.h"
#include "app/providers/theme_notifier.h"
#include "app/providers/user_doc_source.h"
#include "kit/state/provider_container.h"
#include "kit/state/state_node.h"
#include "kit/state/stream_node.h"
#include "models/cultural_focus.h"
#include "models/language_model.h"
#include "models/vornix_user.h"

#include <QList>

// The dashboard side bar is collapsed.
inline const kit::Provider<kit::StateNode<bool>> sidebarCollapsedProvider{
    [](kit::ProviderContainer&) { return std::make_unique<kit::StateNode<bool>>(false); }};

// The languages catalogue (filled by the root at start, or by the language picker when empty).
inline const kit::Provider<kit::StateNode<QList<LanguageModel>>> globalLanguages{
    [](kit::ProviderContainer&) { return std::make_unique<kit::StateNode<QList<LanguageModel>>>(QList<LanguageModel>()); }};

// The cultural-focus catalogue.
inline const kit::Provider<kit::StateNode<QList<CulturalFocus>>> globalCulturalFocus{
    [](kit::ProviderContainer&) { return std::make_unique<kit::StateNode<QList<CulturalFocus>>>(QList<CulturalFocus>()); }};

inline const kit::Provider<AppLocaleNotifier> appLocaleProvider{
    [](kit::ProviderContainer&) { return std::make_unique<AppLocaleNotifier>(); }};

inline const kit::Provider<ThemeNotifier> themeProvider{
    [](kit::ProviderContainer&) { return std::make_unique<ThemeNotifier>(); }};

using AuthStateNode = kit::StreamNode<std::optional<AuthUser>>;
using UserDocNode = kit::StreamNode<std::optional<VornixUser>>;

// The signed-in user, or none; loading until the first event.
kit::Stream<std::optional<AuthUser>> buildAuthState(kit::StreamRef& ref);
inline const kit::Provider<AuthStateNode> authStateProvider{
    [](kit::ProviderContainer&) { return std::make_unique<AuthStateNode>(buildAuthState); }};

// The signed-in user's profile, or none; follows the sign-in state.
kit::Stream<std::optional<VornixUser>> buildUserDocStream(kit::StreamRef& ref);
inline const kit::Provider<UserDocNode> userDocStreamProvider{
    [](kit::ProviderContainer&) { return std::make_unique<UserDocNode>(buildUserDocStream); }};
