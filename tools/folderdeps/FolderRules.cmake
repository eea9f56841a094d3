# Which folder may include headers of which. One entry per folder (or sub-folder, which then
# has rules of its own): "folder: allowed groups [!Forbidden.h ...]". A group is a folder with
# a rule; a folder always includes its own headers and those of its sub-folders, and
# "!Name.h" forbids one header of an otherwise allowed group. tests/ and benchmarks/ are not
# checked. Keep each folder's README ("May depend on") in step with this table.
#
# The SDK counts as two groups: `sdk` (types, records, helpers, the Qt parent helper) and
# `sdk-interfaces` (the interface headers and the implementation-object pattern), so that a
# folder can use the records without knowing any component interface.
set(MW_SDK_INTERFACE_HEADERS
  kav/KAVInterfaces.h kav/KAVComponentInterfaces.h kav/KAVHostInterfaces.h
  kav/KAVConnectionInterfaces.h kav/KAVUnknown.h kav/KAVComObject.h)

set(MW_FOLDER_RULES
  "sdk: sdk-interfaces"
  "appserver:"
  "kernel:"
  "objectmodel: sdk sdk-interfaces kernel"
  "midi: sdk"
  "simdevice: midi"
  "host: sdk sdk-interfaces appserver kernel objectmodel midi"
  # main.cpp seats the simulated synthesizer on the virtual MIDI service.
  "application: sdk sdk-interfaces appserver kernel objectmodel midi simdevice host"
  # The model side (workspace, editor, sync) works without any window.
  "application/workspace: sdk sdk-interfaces appserver kernel objectmodel midi host application/editor application/sync"
  "application/editor: sdk sdk-interfaces appserver kernel objectmodel midi host application/workspace application/sync"
  "application/sync: sdk sdk-interfaces appserver kernel objectmodel midi host application/workspace application/editor"
  # The window side.
  "application/window: sdk sdk-interfaces appserver kernel objectmodel midi host application/workspace application/editor application/sync application/recall"
  "application/recall: sdk sdk-interfaces appserver kernel objectmodel midi host application/workspace application/editor application/sync application/window"
  "proxy: sdk sdk-interfaces appserver kernel objectmodel application application/workspace application/editor application/sync application/window application/recall"
  "plugins: sdk sdk-interfaces"
  "tools:"
)
