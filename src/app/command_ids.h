#pragma once

namespace kelvane {

// Every command of the editor by its number. The program's own commands count from 32771,
// the standard ones (file, edit, window, help) from 57600.
enum CommandId : int {
    // Insert
    ID_INSERT_REALTEXT = 32771,
    ID_INSERT_REALPIX = 32772,
    ID_INSERT_VIDEO = 32773,
    ID_INSERT_AUDIO = 32774,
    ID_INSERT_SEQUENCE = 32775,
    ID_INSERT_PARALLEL = 32776,
    ID_EDIT_DELETE = 32778,
    ID_INSERT_IMAGE = 32779,
    ID_INSERT_TEXT = 32780,
    ID_INSERT_REGION = 32782,
    ID_CANCEL_DRAG = 32783, // Esc
    ID_EDIT_NODE = 32787,   // Enter
    ID_INSERT_FLASH = 32789,
    // Settings
    ID_SETTINGS_PLAYER = 32790,
    ID_SETTINGS_BASE_ADDRESS = 32791,
    ID_SETTINGS_DURATIONS = 32792,
    ID_INSERT_ANCHOR = 32793,
    ID_VIEW_EXPAND_ALL = 32794,
    // Publish
    ID_PUBLISH_LOCALLY = 32795,
    ID_PUBLISH_REMOTELY = 32796,
    ID_FILE_PROPERTIES = 32810,
    ID_SETTINGS_SCRIPT = 32815,
    ID_EDIT_DUPLICATE = 32816,
    ID_VIEW_HISTORY = 32817,
    // The layout canvas
    ID_FILE_EXPORT_LAYOUT = 32840,
    ID_VIEW_LAYOUT = 32841,
    // A SMIL script read into a new presentation
    ID_FILE_IMPORT_SMIL = 32845,
    // The problems and timeline docks
    ID_VIEW_PROBLEMS = 32850,
    ID_VIEW_TIMELINE = 32851,

    // Standard commands
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616, // the recent-file list, 57616..57619
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

inline constexpr int kRecentFileCount = 4;

} // namespace kelvane
