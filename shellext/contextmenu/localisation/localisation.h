// Filling TextTable for the context-menu library: built-in English, then the user's language from the
// translation archive in our resources, then the override file beside the host executable.
#pragma once

#include "core/stdafx.h"

#include <cstdint>
#include <string>

// Fills TextTable once per process. Safe to call from several threads at once: every caller returns only
// when the table is complete, and later calls return at once.
void InitTextTable();

// TextTable := the built-in English texts with the application names put in.
void LoadBuiltinEnglish();

// Replaces every "%APPNAME%" by "Tollarin Pemrick", then every "%APPSHORTNAME%" by "Pemrick".
void ReplaceAppNamePlaceholders(std::wstring& text);

// The user's own language for kUserLanguage (or any code above 0x7FFFFFFF); otherwise the language
// with that code. Falls back to the built-in English; the override file is applied last.
constexpr uint32_t kUserLanguage = 0xFFFFFFFF;
void LoadLanguage(uint32_t code);

// Codes of the user's preferred UI language: two language letters and two country letters packed first
// letter lowest ("frFR"), and the language letters alone ("fr").
void GetUserLanguageCode(uint32_t& full, uint32_t& languageOnly);
