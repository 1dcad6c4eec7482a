/*
 * Stores the single installed gateway pointer, nullptr until set; setting never deletes the
 * previous.
 */
#include "pages/chat/conversation_gateway.h"

namespace {
ConversationGateway* g_gateway = nullptr;
}

ConversationGateway* conversationGateway() { return g_gateway; }
void setConversationGateway(ConversationGateway* gateway) { g_gateway = gateway; }
