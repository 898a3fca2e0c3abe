#pragma once

namespace kelvane {

// What GLib and libgsf log goes through here, and only here.

// Drops libgsf's own notes on what it found in a damaged file (its reader's failed checks are
// CRITICALs in its "libgsf:msole" domain, its child lookups warn without a domain): a damaged
// file is reported through the caller's error text, and the notes would only go to the
// terminal. Called once when libgsf is first used, in every program.
void DropLibgsfNotes();

// Keeps everything else that GLib and libgsf log (the CRITICAL and WARNING lines they print on
// a damaged file) off standard error for the rest of the process. Only a fatal error is still
// printed, since the process ends with it. For a program whose standard error is its own
// report, such as kelvane-cli.
void SilenceLibraryDiagnostics();

} // namespace kelvane
