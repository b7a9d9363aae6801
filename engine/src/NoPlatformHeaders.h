#pragma once

// Read before every file of the engine layer (its target forces it in). The engine knows no
// platform library: SDL belongs to the backend, and a header of it that ended up in the engine
// would declare these names, which the compiler then refuses.
#pragma GCC poison SDL_Init SDL_Quit SDL_GetError SDL_SetError
