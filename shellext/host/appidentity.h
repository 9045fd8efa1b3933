// Names under which the synchronisation application keeps its state on disk. The application fixes them;
// every reader and every test fixture takes them from here so there is one place to change.
#pragma once

// The application's reverse-domain identifier: the name of the record streams it writes today.
constexpr wchar_t kAppIdentifier[] = L"com.tollarin.pemrick";
// The identifier of earlier releases; placeholders written by them still carry status streams of this name.
constexpr wchar_t kFormerAppIdentifier[] = L"com.tollarin.sync";

// A synchronised folder F is marked by the file F\.pemrick\ID, whose streams hold the folder identity record.
constexpr wchar_t kStateFolderName[] = L".pemrick";
constexpr wchar_t kIdentityFileName[] = L"ID";
// Stream of the identity file read when the reverse-domain stream cannot be opened.
constexpr wchar_t kIdentityFallbackStream[] = L"_TYPE";

// Binary status stream of placeholders written before status records were bencoded.
constexpr wchar_t kBinaryStatusStream[] = L"GVPDOWN";

// Extension of placeholder files: files that stand for content not yet received.
constexpr wchar_t kPlaceholderExtension[] = L".qvph";
