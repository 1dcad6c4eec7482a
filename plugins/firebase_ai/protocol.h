// Protocol of the generative AI service: channel and registrar names shared by both sides.
//
// "generateContent" {model?, prompt? | contents?: [{role, parts: [{text}]}], systemInstruction?,
//   generationConfig?} → {text: text or null, finishReason}. The model defaults to the suggestions
// model of the deployment settings. Without a Gemini key in the settings: "failed-precondition";
// the API's own failures keep its status as the code.
#pragma once

namespace plugins::firebase_ai {

inline constexpr const char* kRegistrarName = "FirebaseAiPlugin";
inline constexpr const char* kChannel = "vornix/firebase_ai";

}  // namespace plugins::firebase_ai
