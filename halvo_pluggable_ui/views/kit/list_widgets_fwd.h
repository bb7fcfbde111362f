#pragma once

// The list widgets of the kit by name, for headers that hold pointers to
// them (the widgets themselves: list_widgets.h).
namespace halvo_pluggable_ui {
class ListTile;
class LoadStateView;
class RowList;
class ToggleSwitch;
} // namespace halvo_pluggable_ui
