// What the conversation page is given from its location "/app/threads/:threadId".
#pragma once

#include "kit/router/route_state.h"

#include <QString>

#include <optional>

struct ThreadRouteArgs {
    QString threadId;                      // "" when absent
    std::optional<QString> authorId;       // the owner of a thread opened from another user
    std::optional<QString> targetChatId;   // the message to scroll to
    std::optional<QString> initialPrompt;  // a first message
    std::optional<QString> intent;         // the tool of the first message
    std::optional<QString> mediaUrl;       // comma-joined attachment URLs, unsplit
    std::optional<QString> projectId;
    // From a link: a text and comma-joined picture addresses that only fill the composer, for the user
    // to look at and send.
    std::optional<QString> draftPrompt;
    std::optional<QString> draftMediaUrl;
    bool isGroup = false;  // isGroup or, failing that, invitegc is exactly "true"

    static ThreadRouteArgs fromState(const kit::RouteState& state);
};
