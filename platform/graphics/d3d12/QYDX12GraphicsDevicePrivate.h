// What the Direct3D 12 back end's own files share about the device: the class check that public
// operations make on the object they receive.
#pragma once

// True for a QYDX12GraphicsDevice; otherwise reports "%s: Expected kind of class %s, received %s"
// with the operation's name and answers false.
bool QYDX12IsGraphicsDevice(void* object, const char* operation);
