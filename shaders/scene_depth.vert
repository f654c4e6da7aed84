#version 450
#extension GL_GOOGLE_include_directive : require
#define SCENE_DEPTH
#include "scene_vertex.glsl"
