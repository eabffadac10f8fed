// Widgets of the service screens (sign-in, payout): titled text, input fields, a drop-down.
#pragma once
#include <string>
#include <vector>

#include "levels/level_parts.h"

namespace carrom::GameLevels {

inline const Color kFormGold{1.0f, 0.84f, 0.3f, 1};
inline const Color kFormInk{0.08f, 0.06f, 0.12f, 1};
inline const Color kFormSoft{0.85f, 0.86f, 0.95f, 1};

// Bold, outlined and shadowed, like the menu screens' titles.
Text* FormTitle(World& w, const std::string& name, Entity* parent, Vec2 c, Vec2 s, const std::string& text, float size,
                Color color = Color::White());
// A screen's backdrop: a city picture under a dark veil that takes every tap.
void FormBackdrop(World& w, Entity* root, const Sprite& city, float veil);
// A light field with a placeholder and its caption above; the field's entity is `name`.
InputField* FormField(World& w, const std::string& name, Entity* parent, Vec2 c, float width, const std::string& caption,
                      const std::string& placeholder, ContentType type = ContentType::Standard);
Dropdown* FormDropdown(World& w, const std::string& name, Entity* parent, Vec2 c, float width,
                       const std::vector<std::string>& options);

}  // namespace carrom::GameLevels
