/* Resource ids of the plug-in, shared by its resource script and its code. The three
   instrument recordings use the ids of the patch table (105, 108, 107). */
#pragma once

#define VANTOR_MESSAGE_WINDOW_DIALOG 109
