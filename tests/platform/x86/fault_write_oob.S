# Writes a dword whose last byte is past the buffer (the first three are inside).
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov dword ptr [esi + ecx - 3], 0
    ret
