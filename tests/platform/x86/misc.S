# Stack and memory forms, results into the data buffer (68 bytes, zeroed by the test):
# pushad/popad, bts with register offsets beyond the operand, enter with a nesting level,
# pop to an esp-based address, a 16-bit push, pushfd with DF, loopne, xchg with memory.
.intel_syntax noprefix
.text
    mov edi, [esp+4]
    push edi
    mov eax, 1
    mov ecx, 2
    mov edx, 3
    mov ebx, 4
    mov ebp, 6
    mov esi, 7
    mov edi, 8
    pushad
    mov eax, [esp+12]
    lea ecx, [esp+32]
    sub eax, ecx
    mov ebx, [esp]
    mov edi, [esp+32]
    mov [edi], eax
    mov [edi+4], ebx
    popad
    add eax, ecx
    add eax, edx
    add eax, ebx
    add eax, ebp
    add eax, esi
    add eax, edi
    pop edi
    mov [edi+8], eax
    mov ecx, 35
    bts dword ptr [edi+32], ecx
    mov ecx, -1
    bts dword ptr [edi+44], ecx
    setc al
    movzx eax, al
    mov [edi+12], eax
    push 0x1234
    mov ebp, esp
    add ebp, 4
    mov esi, ebp
    enter 0, 2
    mov eax, [ebp-4]
    mov [edi+16], eax
    mov eax, [ebp-8]
    sub eax, ebp
    mov [edi+20], eax
    leave
    sub esi, ebp
    mov [edi+24], esi
    pop eax
    push 0xAAAA
    push 0xBBBB
    pop dword ptr [esp]
    pop eax
    mov [edi+28], eax
    mov eax, esp
    push ax
    sub eax, esp
    pop cx
    mov [edi+48], eax
    std
    pushfd
    cld
    pop eax
    and eax, 0x400
    mov [edi+52], eax
    mov ecx, 10
    xor edx, edx
1:  inc edx
    cmp edx, 4
    loopne 1b
    shl ecx, 8
    add edx, ecx
    mov [edi+56], edx
    mov dword ptr [edi+60], 5
    mov eax, 9
    xchg [edi+60], eax
    mov [edi+64], eax
    ret
