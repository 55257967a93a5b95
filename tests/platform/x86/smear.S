# An overlapping forward rep movsb (DF clear): data[k..n) = data[0..n-k) byte by byte, k = (s & 7) + 1.
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov ebx, [esp+12]
    mov edx, [ebx]
    and edx, 7
    inc edx
    sub ecx, edx
    jbe 1f
    lea edi, [esi + edx]
    rep movsb
1:  ret
